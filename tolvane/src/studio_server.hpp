// tolvane studio: a local web page to choose a conversion by eye. A small HTTP server on the loopback
// address serves the page and converts through quantara's own command line and stages; the page
// only sends quantara's option arguments and draws what comes back.
#pragma once

#include "command_line.hpp"

namespace tolvane::tool {

// Serves the page until a stop request (SIGINT, SIGTERM, SIGHUP, SIGQUIT; Ctrl-C or Ctrl-Break on
// Windows); returns 0. Throws tolvane::Failure when the picture,
// the directory or the output directory cannot be used, or the port cannot be had.
int run_studio(const StudioCommand& command);

}  // namespace tolvane::tool
