// What the check of included headers refuses outside platform/, among what it lets through.
#include "offender.hpp"

#include <spng.h>

#include <vector>
#include <io.h>
#include <netdb.h>
#include <dlfcn.h>
#include "windows.h"
