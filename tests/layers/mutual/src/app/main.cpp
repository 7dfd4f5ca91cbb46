#include "projects/projectface.h"
