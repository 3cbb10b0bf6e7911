// The hooks of one scan run and the state they share, held by one object for
// the run's length, so that no way out of the run leaves one of them in place:
//   - while the object lives, the rows that scroll out of the text window's
//     top go to the job's report (its history and file);
//   - from Install to Remove (the scanner's execution), the video service and
//     tick slots hold the run's hooks, with the handlers found there kept
//     behind them (OldInt10, OldInt10String, OldInt1C); the job is running and
//     is the hooks' job (ActiveJob); the flags the hooks read and write start
//     afresh.
// The destructor removes what is still in place and puts back what it found.
#pragma once

class TScanJob;
class TScrolledRowObserver;

class TRunHooks {
public:
    explicit TRunHooks(TScanJob& job);
    ~TRunHooks();
    TRunHooks(const TRunHooks&) = delete;
    TRunHooks& operator=(const TRunHooks&) = delete;

    void Install();
    // The slots' handlers back, the job no longer running; the flags the hooks
    // wrote (Aborted, VirusFound ...) stay for the run to read.
    void Remove();

private:
    TScanJob& job_;
    TScrolledRowObserver* rows_;  // the row observer found
    TScanJob* active_ = nullptr;  // the active job found
    bool installed_ = false;
};
