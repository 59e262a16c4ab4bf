#include "certificates/CertificateStore.h"
#include "certificates/CertificateExtensions.h"
#include "certificates/CertificateTexts.h"
#include "support/TestCertificateChooser.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

using namespace fiscora;
using namespace fiscora::test;

namespace {

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class CertificateStoreTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fields_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");

        QTest::newRow("e-CNPJ: the CNPJ wins over the responsible's CPF")
            << "empresa"
            << "EMPRESA TESTE LTDA:11222333000181"
            << "11222333000181"
            << "11.222.333/0001-81" << utc(2000, 1, 1) << utc(2099, 12, 31, 23, 59, 59);
        QTest::newRow("e-CPF in a PrintableString, accented name")
            << "contador" << QStringLiteral("JOSÉ CONTADOR DA SILVA:11144477735") << "11144477735"
            << "111.444.777-35" << utc(2000, 1, 1) << utc(2099, 12, 31, 23, 59, 59);
        QTest::newRow("ended in 2010")
            << "expirado"
            << "EMPRESA TESTE LTDA:11222333000181"
            << "11222333000181"
            << "11.222.333/0001-81" << utc(2000, 1, 1) << utc(2010, 12, 31, 23, 59, 59);
        QTest::newRow("one-year validity")
            << "limites"
            << "EMPRESA TESTE LTDA:11222333000181"
            << "11222333000181"
            << "11.222.333/0001-81" << utc(2024, 1, 1) << utc(2024, 12, 31, 23, 59, 59);
        QTest::newRow("authority without ICP-Brasil fields")
            << "ac-teste"
            << "AC Valdorra Teste"
            << ""
            << "" << utc(2000, 1, 1) << utc(2099, 12, 31, 23, 59, 59);
    }

    void fields() {
        QFETCH(QString, name);
        QFETCH(QString, subject);
        QFETCH(QString, document);
        QFETCH(QString, formatted);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        const Certificate certificate = fixtureCertificate(name);
        QVERIFY(!certificate.isNull());
        QCOMPARE(certificate.subjectName(), subject);
        QCOMPARE(certificate.issuerName(), QStringLiteral("AC Valdorra Teste"));
        QCOMPARE(certificate.document(), document);
        QCOMPARE(certificate.formattedDocument(), formatted);
        QCOMPARE(certificate.validFrom(), from);
        QCOMPARE(certificate.validTo(), to);
        QCOMPARE(certificate.validTo().timeSpec(), Qt::UTC);
        // The serial as Qt's reader wrote it: journal rows and --serial hold that form.
        QCOMPARE(certificate.serialNumber(),
                 QString::fromLatin1(QSslCertificate(certificate.der(), QSsl::Der).serialNumber()));
        QCOMPARE(certificate.isAuthority(), name == u"ac-teste");
    }

    void icpBrasilCpfFields_data() {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("responsible");
        QTest::addColumn<QString>("cpf");

        const QString tail = QStringLiteral("00000000000000000000000000000000000000");
        QTest::newRow("holder") << QStringLiteral("1505198011144477735") + tail << ""
                                << "11144477735";
        QTest::newRow("responsible") << "" << QStringLiteral("0101197052998224725") + tail << "52998224725";
        QTest::newRow("holder first") << QStringLiteral("1505198011144477735") + tail
                                      << QStringLiteral("0101197052998224725") + tail << "11144477735";
        QTest::newRow("zeros mean absent") << QStringLiteral("1505198000000000000") + tail
                                           << QStringLiteral("0101197052998224725") + tail << "52998224725";
        QTest::newRow("too short") << "1505198011144"
                                   << ""
                                   << "";
        QTest::newRow("not digits") << "15051980111444777AB"
                                    << ""
                                    << "";
    }

    void icpBrasilCpfFields() {
        QFETCH(QString, holder);
        QFETCH(QString, responsible);
        QFETCH(QString, cpf);
        IcpBrasilFields fields;
        fields.holderData = holder;
        fields.responsibleData = responsible;
        QCOMPARE(fields.cpf(), cpf);
    }

    void distributionPoints_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<quint32>("error");
        QTest::addColumn<QString>("message");

        QTest::newRow("one address") << "empresa" << true
                                     << QStringList{QStringLiteral("http://lcr.valdorra.test/ac-teste.crl")}
                                     << 0u << "";
        QTest::newRow("two addresses")
            << "contador" << true
            << QStringList{QStringLiteral("http://lcr.valdorra.test/ac-teste.crl"),
                           QStringLiteral("http://lcr2.valdorra.test/ac-teste.crl")}
            << 0u << "";
        QTest::newRow("no extension") << "terceiro" << false << QStringList{} << 0u << "";
        QTest::newRow("malformed") << "cdp-malformado" << true << QStringList{} << 0x8009310Bu
                                   << "Could not retrieve the URLs from the CDP extension: 0x8009310B";
        QTest::newRow("no address") << "cdp-sem-url" << true << QStringList{} << 0x80092004u
                                    << "Could not retrieve the URLs from the CDP extension: 0x80092004";
    }

    void distributionPoints() {
        QFETCH(QString, name);
        QFETCH(bool, present);
        QFETCH(QStringList, urls);
        QFETCH(quint32, error);
        QFETCH(QString, message);
        const CdpLookup lookup = CertificateExtensions::crlDistributionPoints(fixtureCertificate(name).der());
        QCOMPARE(lookup.present, present);
        QCOMPARE(lookup.urls, urls);
        QCOMPARE(lookup.error, error);
        if (!message.isEmpty())
            QCOMPARE(CertificateTexts::cdpFailure(lookup.error), message);
    }

    void importFile_data() {
        QTest::addColumn<QString>("file"); // fixture, or "pem:NAME" / "der:NAME" / "junk"
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stored"); // fixture whose DER is expected in the store; "" = nothing

        using S = ImportResult::Status;
        QTest::newRow("AES pfx") << "empresa.pfx"
                                 << "1234" << int(S::Imported) << "empresa";
        QTest::newRow("legacy RC2-40 pfx") << "empresa-legado.pfx"
                                           << "1234" << int(S::Imported) << "empresa";
        QTest::newRow("wrong password") << "empresa.pfx"
                                        << "4321" << int(S::WrongPassword) << "";
        QTest::newRow("legacy, wrong password") << "empresa-legado.pfx"
                                                << "" << int(S::WrongPassword) << "";
        QTest::newRow("DER .cer") << "contador.cer"
                                  << "" << int(S::Imported) << "contador";
        QTest::newRow("DER .der") << "der:terceiro"
                                  << "" << int(S::Imported) << "terceiro";
        QTest::newRow("PEM chain keeps the first") << "pem:futuro"
                                                   << "" << int(S::Imported) << "futuro";
        QTest::newRow("not a certificate") << "junk"
                                           << "" << int(S::Unreadable) << "";
        QTest::newRow("not a PKCS#12") << "junk.pfx"
                                       << "1234" << int(S::Unreadable) << "";
        QTest::newRow("missing file") << "nenhum.cer"
                                      << "" << int(S::Unreadable) << "";
    }

    void importFile() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, stored);

        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("certificados"));
        QString path = certificateFixture(file);
        if (file.startsWith(u"pem:")) {
            path = dir.filePath(QStringLiteral("cadeia.pem"));
            // The holder first, then its authority, as chain files are written.
            writeFile(
                path,
                QSslCertificate(fixtureCertificate(file.mid(4)).der(), QSsl::Der).toPem() +
                    QSslCertificate(fixtureCertificate(QStringLiteral("ac-teste")).der(), QSsl::Der).toPem());
        } else if (file.startsWith(u"der:")) {
            path = dir.filePath(QStringLiteral("certificado.der"));
            writeFile(path, fixtureCertificate(file.mid(4)).der());
        } else if (file.startsWith(u"junk")) {
            path = dir.filePath(file == u"junk" ? QStringLiteral("lixo.cer") : QStringLiteral("lixo.pfx"));
            writeFile(path, "isto não é um certificado");
        } else if (file == u"nenhum.cer") {
            path = dir.filePath(file);
        }

        const CertificateStore store(folder);
        const ImportResult result = store.importFile(path, password);
        QCOMPARE(int(result.status), status);
        QVERIFY(!result.message.isEmpty());
        const Result<QList<Certificate>> read = store.list();
        QVERIFY(read);
        QList<Certificate> listed = *read;
        if (stored.isEmpty()) {
            QVERIFY(listed.isEmpty());
            QVERIFY(filesIn(folder).isEmpty());
            return;
        }
        const Certificate expected = fixtureCertificate(stored);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first(), expected);
        QCOMPARE(result.certificate, expected);
        // Only the public certificate is kept, as DER, named by its fingerprint.
        QCOMPARE(filesIn(folder), QStringList{expected.fingerprint() + QStringLiteral(".cer")});
        QFile kept(QDir(folder).filePath(filesIn(folder).first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), expected.der());
    }

    void importTwiceKeepsOne() {
        QTemporaryDir dir;
        const CertificateStore store(dir.filePath(QStringLiteral("certificados")));
        QCOMPARE(store.importFile(certificateFixture(QStringLiteral("empresa.pfx")), QStringLiteral("1234"))
                     .status,
                 ImportResult::Status::Imported);
        const ImportResult again = store.importFile(certificateFixture(QStringLiteral("empresa.cer")));
        QCOMPARE(again.status, ImportResult::Status::AlreadyPresent);
        QVERIFY(again.ok());
        QCOMPARE(filesIn(store.folder()).size(), 1);
    }

    void listing() {
        QTemporaryDir dir;
        const QString folder = dir.path();
        const CertificateStore store(folder);
        const Result<QList<Certificate>> read =
            CertificateStore(dir.filePath(QStringLiteral("ainda-nao-existe"))).list();
        QVERIFY(read);
        QList<Certificate> listed = *read;
        QVERIFY(listed.isEmpty());

        writeFile(dir.filePath(QStringLiteral("b.cer")),
                  fixtureCertificate(QStringLiteral("terceiro")).der());
        // A PEM file with two certificates, one of them also present as DER.
        writeFile(
            dir.filePath(QStringLiteral("a.pem")),
            QSslCertificate(fixtureCertificate(QStringLiteral("terceiro")).der(), QSsl::Der).toPem() +
                QSslCertificate(fixtureCertificate(QStringLiteral("contador")).der(), QSsl::Der).toPem());
        writeFile(dir.filePath(QStringLiteral("lixo.crt")), "-----BEGIN CERTIFICATE-----\nxx\n");
        writeFile(dir.filePath(QStringLiteral("chave.key")), "-----BEGIN PRIVATE KEY-----\n");
        writeFile(dir.filePath(QStringLiteral("vazio.der")), "");
        const Result<QList<Certificate>> again = store.list();
        QVERIFY(again);
        listed = *again;
        QStringList names;
        for (const Certificate& certificate : listed)
            names.append(certificate.subjectName());
        QCOMPARE(names, (QStringList{QStringLiteral("JOSÉ CONTADOR DA SILVA:11144477735"),
                                     QStringLiteral("OUTRA PESSOA:12345678909")}));
    }

    // The demo's sample certificates: one per seeded company, each opening with the documented
    // password and carrying that company's CNPJ.
    void demoCertificatesMatchTheDemoSeed() {
        QFile seedFile(QStringLiteral(FISCORA_SOURCE_DIR "/resources/demo/semente.json"));
        QVERIFY(seedFile.open(QIODevice::ReadOnly));
        const QJsonArray companies =
            QJsonDocument::fromJson(seedFile.readAll()).object().value(QStringLiteral("empresas")).toArray();
        QVERIFY(!companies.isEmpty());
        QTemporaryDir dir;
        const CertificateStore store(dir.path());
        const QDir demo(QStringLiteral(FISCORA_SOURCE_DIR "/resources/demo/certificados"));
        for (const QString& name : demo.entryList({QStringLiteral("*.pfx")}, QDir::Files))
            QVERIFY2(store.importFile(demo.filePath(name), QStringLiteral("1234")).ok(), qPrintable(name));
        const Result<QList<Certificate>> read = store.list();
        QVERIFY(read);
        QList<Certificate> listed = *read;
        for (const QJsonValue& company : companies) {
            QString cnpj = company.toObject().value(QStringLiteral("cnpj")).toString();
            cnpj.remove(QLatin1Char('.')).remove(QLatin1Char('/')).remove(QLatin1Char('-'));
            const bool found = std::any_of(listed.cbegin(), listed.cend(),
                                           [&cnpj](const Certificate& c) { return c.document() == cnpj; });
            QVERIFY2(found, qPrintable(cnpj));
        }
    }

    void base64Export() {
        const Certificate certificate = fixtureCertificate(QStringLiteral("contador"));
        const QString text = certificate.base64Export();
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.last(), QString()); // every line ends in CR LF
        for (qsizetype i = 0; i + 2 < lines.size(); ++i)
            QCOMPARE(lines.at(i).size(), 64);
        QCOMPARE(text.count(QLatin1Char('\n')), lines.size() - 1);
        QCOMPARE(text.count(QLatin1Char('\r')), lines.size() - 1);
        QCOMPARE(QByteArray::fromBase64(text.toLatin1()), certificate.der());
    }
};

int runCertificateStoreTest(int argc, char** argv) {
    CertificateStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CertificateStoreTest.moc"
