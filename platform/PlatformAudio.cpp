#include "platform/Platform.h"

#include <algorithm>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#endif

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace talvane::platform
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
void ignoreMessage(const char*) {}
} // namespace
#endif

void quietenAudioLibraries()
{
#if JUCE_LINUX || JUCE_BSD
    // The JACK library writes to standard error whenever it finds no server,
    // which is every scan of the devices on a desktop without JACK. It is the
    // same library JUCE loads when it scans, so its messages go nowhere from
    // here on. Without the library there is nothing to quieten.
    if (void* jack = ::dlopen("libjack.so.0", RTLD_LAZY | RTLD_LOCAL))
    {
        using SetFunction = void (*)(void (*)(const char*));
        for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
            if (auto set = reinterpret_cast<SetFunction>(::dlsym(jack, name)))
                set(ignoreMessage);
        // Kept loaded: the library holds on to the function.
    }
#endif
}

bool raiseAudioThreadPriority(juce::String& why, const std::vector<long>& companions)
{
#if JUCE_WINDOWS
    juce::ignoreUnused(companions);
    if (::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL))
        return true;
    why = "the audio thread could not be given time-critical priority (error " +
          juce::String(static_cast<int>(::GetLastError())) + ")";
    return false;
#elif JUCE_MAC
    juce::ignoreUnused(companions);
    why = {};
    return true; // Core Audio runs its own real-time thread
#else
    // Above the desktop's sound server's own threads (rtkit gives those 5 to
    // 20), below the kernel's interrupt threads (50).
    constexpr int wanted = 40;
    const int highest = ::sched_get_priority_max(SCHED_FIFO);
    int priority = std::min(wanted, highest);
    const auto tryFifo = [&priority]
    {
        sched_param parameters{};
        parameters.sched_priority = priority;
        return ::pthread_setschedparam(::pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters);
    };
    int result = tryFifo();
    if (result == EPERM)
    {
        // An ordinary user may raise the soft limit up to the hard one that
        // the system's limits (an "audio" group, say) grant.
        rlimit limit{};
        if (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_max > 0)
        {
            if (limit.rlim_cur < limit.rlim_max && limit.rlim_cur < static_cast<rlim_t>(priority))
            {
                limit.rlim_cur = std::min(limit.rlim_max, static_cast<rlim_t>(priority));
                ::setrlimit(RLIMIT_RTPRIO, &limit);
            }
            priority = static_cast<int>(std::min(limit.rlim_cur, static_cast<rlim_t>(priority)));
            if (priority > 0)
                result = tryFifo();
        }
        if (result == EPERM)
        {
            why = "the audio thread runs without real-time priority: the system allows none to this user "
                  "(RLIMIT_RTPRIO " +
                  juce::String(static_cast<juce::int64>(limit.rlim_max)) +
                  "; an \"audio\" group with rtprio in /etc/security/limits.d grants it)";
            return false;
        }
    }
    if (result != 0)
    {
        why = juce::String("the audio thread runs without real-time priority: ") +
              juce::String(std::strerror(result));
        return false;
    }
    for (long thread : companions)
    {
        sched_param parameters{};
        parameters.sched_priority = priority;
        // A companion that has ended meanwhile is no matter.
        ::sched_setscheduler(static_cast<pid_t>(thread), SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters);
    }
    why = {};
    return true;
#endif
}

std::vector<ProcessThread> threadsOfThisProcess()
{
    std::vector<ProcessThread> threads;
#if JUCE_LINUX || JUCE_BSD
    if (DIR* tasks = ::opendir("/proc/self/task"))
    {
        while (const dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
            {
                const juce::String id(entry->d_name);
                const juce::File comm("/proc/self/task/" + id + "/comm");
                threads.push_back({id.getLargeIntValue(), comm.loadFileAsString().trim()});
            }
        ::closedir(tasks);
    }
#endif
    return threads;
}

namespace
{
juce::String& priorityProblem()
{
    static juce::String problem;
    return problem;
}
} // namespace

juce::String audioThreadPriorityProblem()
{
    return priorityProblem();
}

void noteAudioThreadPriorityProblem(const juce::String& why)
{
    priorityProblem() = why;
}

} // namespace talvane::platform
