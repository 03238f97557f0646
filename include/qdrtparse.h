/*
 * qdrtparse.h: what the rich-text parser hands to a program's parse error handler.
 *
 * The session only keeps the handler; the parser describes each error that it cannot get past in
 * a QDRTPARSERERRORDATA, and the status the handler returns replaces the parser's own.
 */
#ifndef QDRTPARSE_H
#define QDRTPARSE_H

#include "qdcommon.h"

/* The description of one parse error; the rich-text parser defines its fields. */
struct QDRTPARSERERRORDATA;

typedef QDRESULT (*QDRTPARSERERRORHANDLER)(const QDRTPARSERERRORDATA& error);

#endif
