/*
 * Runs the start-up version check with one timer and one socket. The first tick connects and sends
 * the request; the second stops the timer and enables the window, whether or not a reply has come.
 * A reply is handled separately, when the socket reports data.
 */
#include "update/VersionChecker.h"

#include "qt/GbkQt.h"
#include "update/VersionCheck.h"

namespace quorvane::update {
namespace {

// The connect blocks the window thread, as the check expects; a host that
// does not answer at all gives up after this.
constexpr int kConnectLimitMs = 5000;

}  // namespace

VersionChecker::VersionChecker(QString host, quint16 port, Window window, QObject* parent)
    : QObject(parent), host_(std::move(host)), port_(port), window_(std::move(window)) {
    timer_.setObjectName(QStringLiteral("时钟2"));
    socket_.setObjectName(QStringLiteral("客户软件更新"));
    connect(&timer_, &QTimer::timeout, this, &VersionChecker::OnTick);
    connect(&socket_, &QTcpSocket::readyRead, this, &VersionChecker::OnDataArrived);
}

void VersionChecker::Start() {
    timer_.start(1000);
}

void VersionChecker::Disconnect() {
    socket_.abort();
}

void VersionChecker::OnTick() {
    window_.setLoadingVisible(true);
    // The first tick makes the count 1 and goes on to connect. The second reaches 2, resets the
    // count for a later Start and returns before touching the socket.
    if (++ticks_ >= 2) {
        ticks_ = 0;
        timer_.stop();
        window_.setLoadingVisible(false);
        window_.enable();
        return;
    }
    // Drops any earlier connection, since connectToHost needs an unconnected socket.
    socket_.abort();
    socket_.connectToHost(host_, port_);
    if (socket_.waitForConnected(kConnectLimitMs)) {
        socket_.write(QByteArray::fromStdString(VersionRequest(window_.localVersion())));
    } else {
        socket_.abort();
        window_.showMaintenanceNotice();
    }
}

void VersionChecker::OnDataArrived() {
    const QByteArray arrived = socket_.readAll();
    const std::optional<UpdateOffer> offer = EvaluateVersionReply(
        window_.localVersion(),
        std::string_view(arrived.constData(), static_cast<std::size_t>(arrived.size())));
    if (offer && window_.askToUpdate(gui::FromGbk(offer->message))) {
        window_.openAboutPage();
    }
    Disconnect();
}

}  // namespace quorvane::update
