#pragma once

#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

#include "exam/AnswerChannel.h"

namespace quorvane::update {

// The start-up version check on the window thread: 时钟2 ticks twice; the
// first tick connects 客户软件更新 and sends the local version, the second
// ends the start-up phase. The reply is handled whenever it arrives. It is
// also the exam road's VersionCheckChannel, which closes the connection.
class VersionChecker : public QObject, public exam::VersionCheckChannel {
    Q_OBJECT

  public:
    // What the check does to the window, so that tests can stand in for it.
    struct Window {
        std::function<void(bool)> setLoadingVisible;
        std::function<void()> enable;
        std::function<void()> showMaintenanceNotice;
        // True when the user chose OK.
        std::function<bool(const QString& message)> askToUpdate;
        std::function<void()> openAboutPage;
        std::function<int()> localVersion;
    };

    VersionChecker(QString host, quint16 port, Window window, QObject* parent = nullptr);

    // Sets 时钟2's period to 1000 ms.
    void Start();
    // Closes 客户软件更新; nothing when it is not connected.
    void Disconnect();
    void DisconnectVersionCheck() override { Disconnect(); }

    QTimer& Timer() { return timer_; }

  private:
    void OnTick();
    void OnDataArrived();

    const QString host_;
    const quint16 port_;
    const Window window_;
    QTimer timer_;
    QTcpSocket socket_;
    int ticks_ = 0;
};

}  // namespace quorvane::update
