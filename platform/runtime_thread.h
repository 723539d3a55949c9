#pragma once
// THREAD: the number of the runtime thread that is running now. The program's main procedure
// runs on thread 1; the cooperative scheduler switches the number when it switches threads.
namespace razazo {

int CurrentThread();
// For the scheduler only: the thread about to run.
void SetCurrentThread(int number);

}  // namespace razazo
