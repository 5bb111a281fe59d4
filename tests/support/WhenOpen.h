#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs fn on the first visible top-level widget of type T with that object name once it is open
// (a modal dialog blocks the test's own code, so the timer acts for the user).
template <typename T>
void WhenOpen(const QString& name, std::function<void(T*)> fn) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, name, fn] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* t = qobject_cast<T*>(w);
            if (t != nullptr && t->isVisible() && t->objectName() == name) {
                timer->stop();
                timer->deleteLater();
                fn(t);
                return;
            }
        }
    });
    timer->start(20);
}
