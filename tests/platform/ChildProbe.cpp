// A child program for the process-launcher tests: reports what it inherited, echoes its input,
// leaves a grandchild behind or hangs.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The first argument picks the behaviour. The exit codes tell outcomes apart: 7 for an echo that
// reached the end of its input, 3 for a write that fell short and 99 for an unknown or incomplete
// mode.
int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";

    if (mode == "report")
    {
        // The host finishes starting us (its priority change among it) before it closes our input.
        char ignored;
        while (::read (0, &ignored, 1) > 0)
        {
        }
        std::string fds;
        if (DIR* dir = ::opendir ("/proc/self/fd"))
        {
            // Reading the directory opens a descriptor of its own, which was not inherited and is
            // therefore left out, like the entries starting with a dot.
            while (const dirent* entry = ::readdir (dir))
                if (entry->d_name[0] != '.' && std::atoi (entry->d_name) != ::dirfd (dir))
                    fds += std::string (fds.empty() ? "" : ",") + entry->d_name;
            ::closedir (dir);
        }
        errno = 0;
        const int nice = ::getpriority (PRIO_PROCESS, 0);
        std::printf ("fds %s\npgid %d\npid %d\nnice %d\nargs %d", fds.c_str(), static_cast<int> (::getpgrp()),
                     static_cast<int> (::getpid()), nice, argc - 2);
        // Arguments after the mode go on lines of their own in brackets, so spaces and empty ones
        // stay visible.
        for (int i = 2; i < argc; ++i)
            std::printf ("\n[%s]", argv[i]);
        std::printf ("\n");
        return 0;
    }

    if (mode == "echo")
    {
        char buffer[256];
        ssize_t got;
        while ((got = ::read (0, buffer, sizeof (buffer))) > 0)
            if (::write (1, buffer, static_cast<size_t> (got)) != got)
                return 3;
        return 7;
    }

    if (mode == "grandchild")
    {
        const pid_t child = ::fork();
        if (child == 0)
        {
            for (;;)
                ::pause();
        }
        std::printf ("%d\n", static_cast<int> (child));
        // This process never exits by itself, so without the flush the number could stay in the
        // buffer of a piped stdout.
        std::fflush (stdout);
        for (;;)
            ::pause();
    }

    if (mode == "hang")
    {
        for (;;)
            ::pause();
    }

    if (mode == "exit" && argc > 2)
        return std::atoi (argv[2]);

    return 99;
}
