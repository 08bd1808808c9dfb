// WebView2.h includes the Windows SDK's "EventToken.h"; mingw-w64 ships the same declarations
// (EventRegistrationToken) under a lower-case name.
#pragma once
#include <eventtoken.h>
