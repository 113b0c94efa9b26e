#include "live/Grafici.h"
#include "core/Shared.h"
#include "core/Windows.h"
#include <QCloseEvent>

Grafici::Grafici(QWidget* parent) : QWidget(parent)
{
    RegisterWindow(this, "Grafici");
}

void Grafici::closeEvent(QCloseEvent* event)
{
    event->accept();
}
