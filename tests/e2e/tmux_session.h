// Drives the real program in a detached 80 x 25 tmux session for the end-to-end tests.
#pragma once
#include <string>
#include <vector>

namespace disklore::e2e {

std::string BinaryDir();
// A new directory under /tmp, removed with all it holds when the test's process ends.
std::string MakeTempDir();
int RunCommand(const std::string& cmd, std::string* output = nullptr);
// A temporary directory holding a new, empty catalogue made by disklore-init; empty on failure.
std::string NewCatalogueHome();

// True once the process has ended (gone, or a zombie whose files and locks are released).
bool ProcessGone(int pid);

class TmuxSession {
 public:
  // Starts `command` (run through sh in `workDir`, with extra environment assignments).
  TmuxSession(const std::string& workDir, const std::string& command,
              const std::vector<std::string>& env = {});
  ~TmuxSession();
  // Each returns once the program has read what was sent and the screen shows its effect (or
  // has stayed the same for a moment: a key that changes nothing to be seen).
  void SendKeys(const std::string& tmuxKeys);  // tmux key names: "F4", "Right", "y", "M-n"
  // The same without the pause after it, for a kill timed from the moment the key is sent.
  void SendKeysNow(const std::string& tmuxKeys);
  void SendText(const std::string& literal);  // typed literally
  std::string Screen();                       // capture-pane text
  std::string ScreenWithColours();            // the same with its SGR sequences (-e)
  // Waits until the screen contains `text`; false when it never does (hang guard, generous).
  bool WaitFor(const std::string& text, int maxSeconds = 20);
  // Waits until the screen no longer contains `text`.
  bool WaitGone(const std::string& text, int maxSeconds = 20);
  // Waits for the program to end; its exit status, -1 if it did not end.
  int WaitExit(int maxSeconds = 20);
  bool Alive();
  void Resize(int cols, int rows);
  // From now on, appends every byte the program writes to its terminal to `file`.
  void PipeOutput(const std::string& file);
  // Process id of the program started in this session's pane (found among the descendants of
  // the pane's shell, waiting a few seconds for it to start); empty if none.
  std::string ProgramPid();

 private:
  int UnreadInput();
  void AwaitEffect(const std::string& before);
  std::string name_;
  std::string statusFile_;
  std::string tty_;  // the pane's terminal
};

}  // namespace disklore::e2e
