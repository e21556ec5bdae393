// The library's whole public interface in one include.
#ifndef VORLINKEX_VORLINKEX_H
#define VORLINKEX_VORLINKEX_H

#include <vorlinkex/vorlinkex_export.h>

// Runtime services: trace, settings, exceptions, allocation, performance callback.
#include <vorlinkex/cbapialloc.h>
#include <vorlinkex/cbapicore.h>
#include <vorlinkex/cbapiexception.h>
#include <vorlinkex/cbapiperf.h>
#include <vorlinkex/cbapitrace.h>

// Data model: byte strings, typed values, parameters, structures and tables, code pages.
#include <vorlinkex/cbapicomp.h>
#include <vorlinkex/cbapidata.h>
#include <vorlinkex/cbapiglob.h>
#include <vorlinkex/cbapiimex.h>
#include <vorlinkex/cbapireturn.h>
#include <vorlinkex/cbapisimp.h>
#include <vorlinkex/cbapistrc.h>
#include <vorlinkex/cbapistrn.h>
#include <vorlinkex/cbapitable.h>

// Connections and function modules.
#include <vorlinkex/cbapicatalog.h>
#include <vorlinkex/cbapidb.h>
#include <vorlinkex/cbapifunc.h>

// Ready-made calls for native callers.
#include <vorlinkex/cbapibclass.h>
#include <vorlinkex/cbapitls.h>
#include <vorlinkex/cbapiusr.h>

#endif
