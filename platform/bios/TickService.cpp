/*
 * Holds the current tick handler; null is replaced by the default, so the slot always has one to
 * call.
 */
#include "platform/bios/TickService.h"

namespace {
TTickHandler tickVector = BiosTickService;
}

TTickHandler GetTickVector() { return tickVector; }
void SetTickVector(TTickHandler handler) { tickVector = handler ? handler : BiosTickService; }
void BiosTickService() {}
