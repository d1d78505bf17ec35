#include "combat/BulletDetector.h"
