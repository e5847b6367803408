#include "SignalNotifier.h"

#include <QSocketNotifier>

#include <array>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The pipe each watched signal is written to: read by the signal handler,
// so plain file descriptors that only the watching instances set.
std::array<volatile sig_atomic_t, NSIG> signalPipes = [] {
    std::array<volatile sig_atomic_t, NSIG> pipes {};
    for (volatile sig_atomic_t& pipe : pipes)
        pipe = -1;
    return pipes;
}();

void onSignal(int signalNumber)
{
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipes[static_cast<std::size_t>(signalNumber)], &byte, 1);
}

} // namespace

SignalNotifier::SignalNotifier(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent)
{
    for (const int number : signalNumbers) {
        if (number <= 0 || number >= NSIG)
            throw std::invalid_argument("No such signal.");
        if (signalPipes[static_cast<std::size_t>(number)] != -1)
            throw std::logic_error("The signal is watched already.");
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_pipe) != 0)
        throw std::runtime_error("Cannot create the pipe for signals.");
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalNotifier::readSignals);
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : signalNumbers) {
        signalPipes[static_cast<std::size_t>(number)] = m_pipe[1];
        Watched& watched = m_watched.emplace_back();
        watched.number = number;
        ::sigaction(number, &action, &watched.previous);
    }
}

SignalNotifier::~SignalNotifier()
{
    for (const Watched& watched : m_watched) {
        ::sigaction(watched.number, &watched.previous, nullptr);
        signalPipes[static_cast<std::size_t>(watched.number)] = -1;
    }
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void SignalNotifier::readSignals()
{
    char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1)
        emit received(static_cast<unsigned char>(byte));
}
