// The same program as C++.
#include "hlc_link_check.c"
