#include "app/mor2000.h"
