/*
 * Runs a program as a child process joined by three pipes, feeds it the input and gathers both its
 * output streams until they close. A single poll loop serves the three pipes, so output is still
 * read while input is left to send. The child is waited for once the pipes are closed, and its
 * exit code joins the collected text.
 */
#include "support/run_process.h"

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace murmuro::testing {

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input)
{
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The originals go once they are copied to 0, 1 and 2: the input pipe's write end left
        // open in the child would keep it from seeing the end of its input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    std::size_t written = 0;
    if (input.empty())
        ::close(in[1]);
    else
        ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    bool inOpen = !input.empty(), outOpen = true, errOpen = true;
    char buf[65536];
    while (outOpen || errOpen) {
        // poll skips a negative descriptor, so a finished input drops out while the indices stay
        // fixed.
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inOpen ? in[1] : -1, POLLOUT, 0}};
        if (::poll(fds, 3, 30000) <= 0)
            break;
        if (inOpen && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                ::close(in[1]);
                inOpen = false;
            }
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up with nothing left to read must still reach read, whose 0 marks the stream
            // as ended.
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                continue;
            }
            (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
        }
    }
    if (inOpen)
        ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace murmuro::testing
