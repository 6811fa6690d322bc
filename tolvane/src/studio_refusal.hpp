// How the studio's parts refuse a request.
#pragma once

#include <string>

namespace tolvane::tool {

// A request that cannot be served: the HTTP status and the one line the page shows.
struct Refusal {
    int status;
    std::string message;
};

}  // namespace tolvane::tool
