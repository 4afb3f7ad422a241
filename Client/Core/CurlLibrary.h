#pragma once
// libcurl, opened on the first fetch from the web instead of linked: the client itself fetches
// only map legends, pictures and the version file, and a linked libcurl brings some twenty
// more libraries (TLS, Kerberos, LDAP, SSH) and about 7 MB into every launch.
#include <string>

#include "CurlApi.h"

namespace NBRClient {

// libcurl's functions, each found by name in the library opened and started on the first
// call. Call it first on the window thread: starting libcurl is not safe beside other
// threads. Raises error 48 with the given source when libcurl cannot be loaded.
const NBRDownload::CurlApi& Curl(const std::string& source);

}  // namespace NBRClient
