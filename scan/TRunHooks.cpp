/*
 * Swaps in the run's row observer for the object's life, and its handlers and active job between
 * Install and Remove, saving each old value before replacing it.
 */
#include "scan/TRunHooks.h"
#include "platform/bios/TTextWindow.h"
#include "scan/RunState.h"
#include "scan/TScanJob.h"
#include "scan/TickHook.h"
#include "scan/VideoHook.h"

TRunHooks::TRunHooks(TScanJob& job) : job_(job), rows_(TTextWindow::RowObserver) {
    TTextWindow::RowObserver = &job.Report;
}

TRunHooks::~TRunHooks() {
    Remove();
    TTextWindow::RowObserver = rows_;
}

void TRunHooks::Install() {
    if (installed_) return;
    installed_ = true;
    job_.Running = true;
    Aborted = false;
    AdvertSkipped = false;
    VirusFound = false;
    InVideoHook = false;
    TickPolling = true;
    active_ = ActiveJob;
    ActiveJob = &job_;
    // Read before the slots are set; read later, they would hold the run's own hooks, and Remove
    // would put those back.
    OldInt10 = GetVideoVector();
    OldInt10String = GetVideoStringVector();
    SetVideoVector(VideoHook);
    SetVideoStringVector(VideoHookString);
    OldInt1C = GetTickVector();
    SetTickVector(TickHook);
}

void TRunHooks::Remove() {
    // The destructor calls this again after the run's own call, which must then change nothing.
    if (!installed_) return;
    installed_ = false;
    SetVideoVector(OldInt10);
    SetVideoStringVector(OldInt10String);
    SetTickVector(OldInt1C);
    // A handler that stopped the scanner left its mark; no handler runs now.
    InVideoHook = false;
    ActiveJob = active_;
    job_.Running = false;
}
