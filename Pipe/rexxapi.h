#pragma once
// The interpreter's SAA interface with the parts the host uses.
#define INCL_RXSYSEXIT
#define INCL_RXSUBCOM
#define INCL_RXSHV
#define INCL_RXARI
#include <rexxsaa.h>
