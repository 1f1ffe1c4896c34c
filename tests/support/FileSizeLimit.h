#pragma once

#include <csignal>
#include <sys/resource.h>

namespace zuno::brenola::test
{
// While it lives, no file of this process grows beyond `bytes`, as on a nearly full disk: a
// write past it is cut short or refused (EFBIG) instead of ending the process. The limit and the
// signal's handling come back afterwards.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &before);
        struct sigaction ignore
        {};
        ignore.sa_handler = SIG_IGN;
        sigaction (SIGXFSZ, &ignore, &previous);
        auto limit = before;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &before);
        sigaction (SIGXFSZ, &previous, nullptr);
    }

private:
    struct rlimit before
    {};
    struct sigaction previous
    {};

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;
};
} // namespace zuno::brenola::test
