#include "combat/ChildAt.h"
