#include "env.h"
