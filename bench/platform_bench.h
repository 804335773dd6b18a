#pragma once

#include <string>

namespace bench {
extern std::string gTable;  // what the table file holds
extern long gLaunches;      // launches asked for
extern long gLogBytes;      // bytes written to the activity log
extern long gAllocations;   // calls of operator new
}  // namespace bench
