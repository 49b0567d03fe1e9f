// Field form of a text: how a value stands in a field being edited (blanks as middle dots)
// and back; the catalogue reads entries in either form.
#pragma once
#include <string>
#include <string_view>

namespace disklore {

constexpr int MaxFieldWidth = 50;

// Value -> field form: blank-padded to w, every blank a middle dot, cut to w.
std::string FieldText(std::string_view text, int w);
// Field form -> value: middle dots in the first 50 positions back to blanks; trailing
// blanks removed unless keepTrailing.
std::string FieldValue(std::string_view text, bool keepTrailing);

}  // namespace disklore
