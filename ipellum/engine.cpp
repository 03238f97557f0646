/*
 * engine.cpp: placeholder unit of the engine until its areas land.
 */
#include "pellum.h"
