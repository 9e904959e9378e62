// receiver: a data center's report pages on 127.0.0.1, for the demo and for trying the program by
// hand. Keeps every report as a file in the folder and runs until SIGINT or SIGTERM.
//
//   receiver --dir FOLDER [--port N] [--status N] [--hold-ms N] [--answer-bytes N] [--refuse]
//
// --port 0 (the default) takes any free port. It prints "listening on http://127.0.0.1:<port>/" on a
// line of its own once connections are taken. --status answers every report with that status,
// --hold-ms answers only after that long, --answer-bytes answers with a body of that many bytes
// (sent as it is read), --refuse stops listening right after start, so that every
// post finds its connection refused.
#include "receiver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::string folder;
    int port = 0, status = 200, holdMs = 0;
    unsigned long long answerBytes = 0;
    bool refuse = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--dir" && hasValue)
            folder = argv[++i];
        else if (arg == "--port" && hasValue)
            port = std::atoi(argv[++i]);
        else if (arg == "--status" && hasValue)
            status = std::atoi(argv[++i]);
        else if (arg == "--hold-ms" && hasValue)
            holdMs = std::atoi(argv[++i]);
        else if (arg == "--answer-bytes" && hasValue)
            answerBytes = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--refuse")
            refuse = true;
        else {
            std::fprintf(stderr, "usage: receiver --dir FOLDER [--port N] [--status N] [--hold-ms N] [--answer-bytes N] [--refuse]\n");
            return 2;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "receiver: --dir FOLDER is required\n");
        return 2;
    }

    // The signals are taken by sigwait below, not by handlers on the server's threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    murmuro::datacenter::Receiver receiver(folder);
    receiver.answerWith(status);
    receiver.holdAnswers(std::chrono::milliseconds(holdMs));
    receiver.answerBytes(answerBytes);
    if (receiver.start(port) < 0) {
        std::fprintf(stderr, "receiver: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    if (refuse)
        receiver.stop();
    std::printf("listening on %s\n", receiver.baseUrl().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    receiver.stop();
    return 0;
}
