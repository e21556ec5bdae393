// What the library needs of the operating system, in one place: process id, local time and the path
// separator; files and folders are created through vxfiles/owner_files.h. A port to another platform
// replaces cbapiplatform.cpp and owner_files_posix.cc.
#ifndef VORLINKEX_SRC_CBAPIPLATFORM_H
#define VORLINKEX_SRC_CBAPIPLATFORM_H

#include <ctime>
#include <string>

long CBapiPlatform_ProcessId();

// Local time of t; false when it cannot be told.
bool CBapiPlatform_LocalTime(time_t t, struct tm* pTm);

// The current local time in the ctime form "Wed Jun 30 21:49:08 1993\n" (25 characters).
std::string CBapiPlatform_CTime();

// A path kept with backslashes as separators, in the form the platform opens.
std::string CBapiPlatform_NativePath(const std::string& storedPath);

// Whether something exists at the path (a file the library would read).
bool CBapiPlatform_Exists(const std::string& path);

// One line for whoever runs the process, on its standard error (the debugger channel on
// Windows), unless VORLINKEX_QUIET=1: how the library says that it ignored a setting.
void CBapiPlatform_Notice(const std::string& line);

#endif  // VORLINKEX_SRC_CBAPIPLATFORM_H
