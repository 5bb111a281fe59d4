#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <vector>

class QMessageBox;

// Answers the real message boxes as a user does, one queued press per box: clicks a button,
// presses Escape or closes the box's window. Each box answered is recorded.
class RealBoxes : public QObject {
public:
    enum class Press { Ok, Cancel, Yes, No, Escape, Close };
    struct Seen {
        QString title, text;
    };

    RealBoxes();
    void Queue(Press press) { presses_.push_back(press); }
    bool Done() const { return presses_.empty(); }
    std::vector<Seen> seen;

private:
    void Poll();

    QTimer timer_;
    std::deque<Press> presses_;
    QPointer<QMessageBox> last_;
};
