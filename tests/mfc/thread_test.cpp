// Worker threads through AfxBeginThread: the procedure and its argument, self-deletion, the
// thread handle closed exactly once, the thread's main window, and a thread that cannot start.
#include "mfc_fixture.h"

#include "sim/devices.h"
#include "sim/machine.h"

namespace mfc_test {
namespace {

using testing_support::wait_until;

struct Worker {
    std::atomic<bool> ran{false};
    std::atomic<int> priority{0};
    std::atomic<CWnd*> main_window{nullptr};
    std::atomic<CWinThread*> thread{nullptr};
    std::atomic<CWinThread*> started{nullptr};  // what AfxBeginThread returned
    std::atomic<bool> close_handle{false};      // as the program does at the end of a run
    std::atomic<bool> null_after_close{true};
};

UINT worker_proc(LPVOID param) {
    auto* w = static_cast<Worker*>(param);
    w->priority = GetThreadPriority(GetCurrentThread());
    w->main_window = AfxGetMainWnd();
    w->thread = AfxGetThread();
    if (w->close_handle) {
        // The creator stored the object before the run reaches its end.
        wait_until([&] { return w->started.load() != nullptr; });
        CWinThread* self = w->started;
        CloseHandle(self->m_hThread);
        if (w->null_after_close)
            self->m_hThread = nullptr;
    }
    w->ran = true;
    return 1;
}

class ThreadTest : public MfcTest {
protected:
    bool all_threads_ended() {
        return wait_until([&] { return process_->threads().running() == 0; });
    }
};

TEST_F(ThreadTest, TheThreadRunsItsProcedureAndDeletesItselfClosingItsHandleOnce) {
    struct Case {
        const char* name;
        bool close_in_procedure;
        bool null_after_close;
        size_t invalid_closes;
    };
    const Case cases[] = {
        {"the object closes its handle", false, false, 0},
        {"the procedure closes it and sets it to null", true, true, 0},
        {"a handle closed but left set is closed again", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& handles = process_->handles();
        const size_t open_before = handles.open_count();
        const size_t invalid_before = handles.invalid_close_count();
        Worker w;
        w.close_handle = c.close_in_procedure;
        w.null_after_close = c.null_after_close;
        CWinThread* thread = AfxBeginThread(worker_proc, &w);
        ASSERT_NE(thread, nullptr);
        w.started = thread;
        ASSERT_TRUE(all_threads_ended());
        EXPECT_TRUE(w.ran);
        EXPECT_EQ(w.thread.load(), thread);
        EXPECT_EQ(handles.open_count(), open_before);
        EXPECT_EQ(handles.invalid_close_count() - invalid_before, c.invalid_closes);
    }
}

TEST_F(ThreadTest, TheThreadsMainWindowIsTheApplications) {
    CWnd main;
    app_.m_pMainWnd = &main;
    Worker w;
    ASSERT_NE(AfxBeginThread(worker_proc, &w, THREAD_PRIORITY_BELOW_NORMAL), nullptr);
    ASSERT_TRUE(all_threads_ended());
    EXPECT_EQ(w.main_window.load(), &main);
    EXPECT_EQ(w.priority.load(), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_NE(w.thread.load(), &app_);
    // The creating thread is the application's.
    EXPECT_EQ(AfxGetThread(), &app_);
    EXPECT_EQ(AfxGetMainWnd(), &main);
}

TEST_F(ThreadTest, ASuspendedThreadWaitsForResumeThread) {
    Worker w;
    CWinThread* thread =
        AfxBeginThread(worker_proc, &w, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(w.ran);
    thread->ResumeThread();
    ASSERT_TRUE(all_threads_ended());
    EXPECT_TRUE(w.ran);
}

// An object that tells when it goes.
class CountedThread : public CWinThread {
public:
    CountedThread(AFX_THREADPROC proc, LPVOID param, std::atomic<int>* deleted)
        : CWinThread(proc, param), deleted_(deleted) {}
    ~CountedThread() override { ++*deleted_; }

private:
    std::atomic<int>* deleted_;
};

TEST_F(ThreadTest, OnlyAnAutoDeleteObjectDeletesItself) {
    std::atomic<int> deleted{0};
    Worker w1;
    ASSERT_TRUE((new CountedThread(worker_proc, &w1, &deleted))->CreateThread());
    ASSERT_TRUE(all_threads_ended());
    EXPECT_EQ(deleted, 1);

    Worker w2;
    CountedThread kept(worker_proc, &w2, &deleted);
    kept.m_bAutoDelete = FALSE;
    ASSERT_TRUE(kept.CreateThread());
    ASSERT_EQ(WaitForSingleObject(kept.m_hThread, 20000), WAIT_OBJECT_0);
    ASSERT_TRUE(all_threads_ended());
    EXPECT_EQ(deleted, 1);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(kept.m_hThread, &code));
    EXPECT_EQ(code, 1u);
}

TEST(ThreadStart, AThreadThatCannotStartGivesNullAndNoObject) {
    testing_support::TempDir dir;
    auto machine = sim::devices::open_machine(dir.path() / "machine");
    machine->faults().thread_start_fails = true;
    sim::ProcessOptions options = velmora_process(dir.path());
    options.machine = machine;
    sim::ProcessScope process(options);
    TestApp app;
    const size_t open_before = process->handles().open_count();
    Worker w;
    EXPECT_EQ(AfxBeginThread(worker_proc, &w), nullptr);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(w.ran);
    EXPECT_EQ(process->handles().open_count(), open_before);
}

}  // namespace
}  // namespace mfc_test
