/*
 * pellum.h: every declaration of the platform interface, and nothing else. A unit of the class
 * library includes this (or one pc*.h header), never an engine header of ipellum/ or SQLite.
 */
#ifndef PLATFORM_PELLUM_H
#define PLATFORM_PELLUM_H

#include "pctypes.h"
#include "pcmem.h"
#include "pclist.h"
#include "pctext.h"
#include "pcintl.h"
#include "pctime.h"
#include "pcenv.h"
#include "pcnet.h"
#include "pcdb.h"
#include "pcnote.h"
#include "pcattach.h"
#include "pcole.h"
#include "pcidtab.h"
#include "pcdesign.h"
#include "pcsearch.h"
#include "pcrepl.h"
#include "pcaddrbk.h"
#include "pcacl.h"
#include "pcident.h"
#include "pcqueue.h"
#include "pcaddin.h"
#include "pcreg.h"
#include "pcformula.h"
#include "pcft.h"
#include "pccoll.h"
#include "pcrtext.h"
#include "pcview.h"
#include "pcform.h"
#include "pccolor.h"
#include "pcmail.h"
#include "pccompound.h"
#include "pcagent.h"
#include "os2.h"

#endif
