/*
 * Runs the version checker against a small TCP server on the local machine and records what it
 * asks of its window. A test starts the checker's timer with a short interval, then lets the event
 * loop run until the expected callback or disconnection has been seen. The client sends its local
 * version number, and the service replies with a version, a line break and a note. Between them
 * the tests cover a newer version, versions that bring no offer, and a port where nobody listens.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTest>

#include "support/Gbk.h"
#include "update/VersionChecker.h"

namespace quorvane::update {
namespace {

// A version service that answers each connection with `reply` once the
// client has spoken, and remembers what the client sent.
class FakeVersionService {
  public:
    // listen without a port lets the system choose a free one, which Port() then reports, so tests
    // do not compete for a fixed number. The handlers capture this, so the object has to stay
    // where it was built.
    explicit FakeVersionService(QByteArray reply) : reply_(std::move(reply)) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* client = server_.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, [this, client] {
                received += client->readAll();
                client->write(reply_);
            });
            QObject::connect(client, &QTcpSocket::disconnected, [this] { ++closedByClient; });
        });
    }
    quint16 Port() const { return server_.serverPort(); }

    QByteArray received;
    int closedByClient = 0;

  private:
    QByteArray reply_;
    QTcpServer server_;
};

// Counts and lists instead of flags, so that a callback made twice or in the wrong order shows up.
struct WindowRecord {
    std::vector<bool> loadingVisible;
    int enabled = 0;
    int maintenanceNotices = 0;
    std::vector<QString> asked;
    int aboutPagesOpened = 0;
};

// The callbacks keep a reference to record, so it must outlive the checker; the tests declare it
// first for that reason. answerOk is the user's reply to the update question.
VersionChecker::Window RecordingWindow(WindowRecord& record, int localVersion, bool answerOk) {
    VersionChecker::Window window;
    window.setLoadingVisible = [&record](bool visible) {
        record.loadingVisible.push_back(visible);
    };
    window.enable = [&record] { ++record.enabled; };
    window.showMaintenanceNotice = [&record] { ++record.maintenanceNotices; };
    window.askToUpdate = [&record, answerOk](const QString& message) {
        record.asked.push_back(message);
        return answerOk;
    };
    window.openAboutPage = [&record] { ++record.aboutPagesOpened; };
    window.localVersion = [localVersion] { return localVersion; };
    return window;
}

TEST(VersionChecker, OffersANewerVersionAndClosesEitherWay) {
    for (bool ok : {true, false}) {
        FakeVersionService service("22\r\n" + QByteArray::fromStdString(test::G("修复了问题")));
        WindowRecord record;
        VersionChecker checker(QStringLiteral("127.0.0.1"), service.Port(),
                               RecordingWindow(record, 21, ok));
        checker.Timer().setInterval(50);
        checker.Timer().start();
        QTRY_COMPARE_WITH_TIMEOUT(record.enabled, 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(record.asked.size(), std::size_t{1}, 5000);
        EXPECT_EQ(service.received, QByteArray("21"));
        EXPECT_EQ(record.asked[0],
                  QStringLiteral("检测到新版本：22.0.0.0，是否更新？ \n\n修复了问题")
                      .replace("\n", "\r\n"));
        EXPECT_EQ(record.aboutPagesOpened, ok ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(service.closedByClient, 1, 5000);
        EXPECT_FALSE(checker.Timer().isActive()) << "the second tick stops the timer";
        EXPECT_EQ(record.loadingVisible, (std::vector<bool>{true, true, false}));
    }
}

TEST(VersionChecker, NoOfferForTheSameVersionOrWithoutALocalOne) {
    struct Case {
        QByteArray reply;
        int local;
    };
    // In turn: the same version, an older one, and a newer one while the local version is 0, which
    // counts as having none.
    for (const Case& c : {Case{"21\r\nnote", 21}, Case{"20\r\nnote", 21}, Case{"22\r\nnote", 0}}) {
        FakeVersionService service(c.reply);
        WindowRecord record;
        VersionChecker checker(QStringLiteral("127.0.0.1"), service.Port(),
                               RecordingWindow(record, c.local, true));
        checker.Timer().setInterval(20);
        checker.Timer().start();
        // Waiting for the client to disconnect means the exchange is over, so an empty list of
        // questions is not merely one checked too early.
        QTRY_COMPARE_WITH_TIMEOUT(service.closedByClient, 1, 5000);
        EXPECT_TRUE(record.asked.empty()) << c.reply.toStdString();
        EXPECT_EQ(service.received, QByteArray::number(c.local));
    }
}

TEST(VersionChecker, AnUnreachableServiceShowsTheNoticeOnceAndStillEndsTheStart) {
    // Listening briefly and closing again yields a port number that was free a moment ago, so the
    // connection should find nobody there.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    WindowRecord record;
    VersionChecker checker(QStringLiteral("127.0.0.1"), port, RecordingWindow(record, 21, true));
    checker.Timer().setInterval(20);
    checker.Timer().start();
    QTRY_COMPARE_WITH_TIMEOUT(record.enabled, 1, 5000);
    EXPECT_EQ(record.maintenanceNotices, 1);
}

}  // namespace
}  // namespace quorvane::update
