// The Windows-1252 code page of the text files the program writes and reads.
#pragma once
#include <QByteArray>
#include <QString>

QByteArray EncodeCp1252(const QString& text);
QString DecodeCp1252(const QByteArray& bytes);
