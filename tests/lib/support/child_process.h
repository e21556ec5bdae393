// Runs the test program itself again in a child process, for behaviour that the library fixes once
// per process (the core reads its configuration and environment only once).
//
// The child side: a test file defines scenarios with VXTEST_CHILD_SCENARIO(name) { ... }. When the
// program starts with VXTEST_CHILD set to a scenario's name, that scenario runs before any test and
// the process exits with its result; otherwise scenarios are only registered.
#ifndef VORLINKEX_TESTS_LIB_SUPPORT_CHILD_PROCESS_H
#define VORLINKEX_TESTS_LIB_SUPPORT_CHILD_PROCESS_H

#include <map>
#include <string>
#include <vector>

namespace vxtest {

struct ChildResult {
    bool finished = false;  // false: killed after the deadline
    int exitCode = -1;      // -1 when it did not exit normally
    std::string output;     // stdout and stderr together
};

// Runs this program with VXTEST_CHILD=scenario in workingDir with the given environment changes
// (an empty value unsets the variable) and waits at most timeoutSeconds for it to end.
ChildResult RunChildScenario(const std::string& scenario, const std::string& workingDir,
                             const std::map<std::string, std::string>& environment, int timeoutSeconds = 60);

// Runs program with arguments in workingDir with the given environment changes (an empty value
// unsets the variable), its standard output and error together, and waits at most timeoutSeconds.
ChildResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingDir, const std::map<std::string, std::string>& environment,
                       int timeoutSeconds = 60);

typedef int (*ChildScenarioFunction)();

// Registers a scenario; runs it at once and exits when VXTEST_CHILD names it.
struct ChildScenarioRegistrar {
    ChildScenarioRegistrar(const char* name, ChildScenarioFunction function);
};

}  // namespace vxtest

#define VXTEST_CHILD_SCENARIO(name)                                                                                    \
    static int vxtestChild_##name();                                                                                   \
    static ::vxtest::ChildScenarioRegistrar vxtestChildRegistrar_##name(#name, &vxtestChild_##name);                   \
    static int vxtestChild_##name()

#endif  // VORLINKEX_TESTS_LIB_SUPPORT_CHILD_PROCESS_H
