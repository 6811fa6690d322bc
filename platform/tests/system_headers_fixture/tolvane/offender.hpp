// A header of the fixture's own.
#pragma once
