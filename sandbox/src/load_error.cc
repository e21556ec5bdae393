/*
 * Formats load problems as text, one per line, and carries them in an exception that keeps the
 * list as well.
 */
#include <vxsandbox/load_error.h>

namespace vxsandbox {

std::string LoadProblem::ToString() const {
  return entry.empty() ? file + ": " + message : file + ": " + entry + ": " + message;
}

namespace {

std::string Describe(const std::vector<LoadProblem>& problems) {
  std::string text;
  for (const LoadProblem& p : problems) {
    if (!text.empty()) text += '\n';
    text += p.ToString();
  }
  return text;
}

}  // namespace

// Bases are initialised before members, so Describe reads the list before it is moved away.
LoadError::LoadError(std::vector<LoadProblem> problems)
    : std::runtime_error(Describe(problems)), problems_(std::move(problems)) {}

}  // namespace vxsandbox
