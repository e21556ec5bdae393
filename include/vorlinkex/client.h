// The client API: connections, calls by name with typed values, the metadata cache and the pool.
#ifndef VORLINKEX_CLIENT_H
#define VORLINKEX_CLIENT_H

#include <vorlinkex/client/cancel.h>
#include <vorlinkex/client/connection.h>
#include <vorlinkex/client/errors.h>
#include <vorlinkex/client/function.h>
#include <vorlinkex/client/interface.h>
#include <vorlinkex/client/logon.h>
#include <vorlinkex/client/metadata_cache.h>
#include <vorlinkex/client/pool.h>
#include <vorlinkex/client/values.h>

#endif  // VORLINKEX_CLIENT_H
