// State that the menu shows before the modules that own it are built. Each definition moves
// to its module when that module lands.
namespace disklore {}  // namespace disklore
