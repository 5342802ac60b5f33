#include "waituntil.h"
