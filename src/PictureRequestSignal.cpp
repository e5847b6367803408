#include "PictureRequestSignal.h"

#include <QSocketNotifier>

#include <csignal>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written by the signal handler, so a plain file descriptor pair that only
// the one live instance sets.
int requestPipe[2] = { -1, -1 };
struct sigaction previousRequestAction { };

void onPictureRequest(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(requestPipe[1], &byte, 1);
}

} // namespace

PictureRequestSignal::PictureRequestSignal(QObject* parent)
    : QObject(parent)
{
    if (requestPipe[0] != -1)
        throw std::logic_error("Picture requests are watched already.");
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, requestPipe) != 0)
        throw std::runtime_error("Cannot create the pipe for picture requests.");
    m_notifier = new QSocketNotifier(requestPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PictureRequestSignal::readRequests);
    struct sigaction action { };
    action.sa_handler = onPictureRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, &previousRequestAction);
}

PictureRequestSignal::~PictureRequestSignal()
{
    ::sigaction(SIGUSR1, &previousRequestAction, nullptr);
    delete m_notifier;
    ::close(requestPipe[0]);
    ::close(requestPipe[1]);
    requestPipe[0] = requestPipe[1] = -1;
}

void PictureRequestSignal::readRequests()
{
    // Requests that came in together give one picture.
    char byte = 0;
    bool requested = false;
    while (::read(requestPipe[0], &byte, 1) == 1)
        requested = true;
    if (requested)
        emit pictureRequested();
}
