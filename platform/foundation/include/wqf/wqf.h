// Everything of the foundation library.
#ifndef WQF_WQF_H
#define WQF_WQF_H

#include <wqf/I18NString.h>
#include <wqf/WQFConfiguration.h>
#include <wqf/WQFCore.h>
#include <wqf/WQFIDOM.h>
#include <wqf/WQFMessage.h>
#include <wqf/WQFSmartPointer.h>
#include <wqf/WQFThread.h>
#include <wqf/WQFThrowable.h>
#include <wqf/WQFUtTimer.h>

#endif  // WQF_WQF_H
