'''A stand-in PackageKit daemon for python3-dbusmock, on a private system bus.

Parameters: "log", a file that gets one line per transaction method called, and "outcome", how
every InstallFiles transaction ends: "success", "failed", "key" (a repository key is asked for),
"eula" (a licence is asked for) or "refused" (the call itself is refused, as polkit's refusal is).
'''

import os

import dbus
import dbusmock
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.PackageKit'
MAIN_OBJ = '/org/freedesktop/PackageKit'
MAIN_IFACE = 'org.freedesktop.PackageKit'
SYSTEM_BUS = True

TRANSACTION_IFACE = 'org.freedesktop.PackageKit.Transaction'

# PkExitEnum and PkErrorEnum values.
EXIT_SUCCESS = 1
EXIT_FAILED = 2
EXIT_KEY_REQUIRED = 4
EXIT_EULA_REQUIRED = 5
ERROR_PACKAGE_FAILED_TO_INSTALL = 33


def load(mock, parameters):
    mock.tovik_log = parameters['log']
    mock.tovik_outcome = parameters.get('outcome', 'success')
    mock.tovik_count = 0
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'VersionMajor': dbus.UInt32(1),
        'VersionMinor': dbus.UInt32(2),
        'VersionMicro': dbus.UInt32(6),
        'BackendName': 'mock',
        'BackendDescription': 'mock',
        'BackendAuthor': 'tests',
        'Roles': dbus.UInt64(0xffffffffffff),
        'Groups': dbus.UInt64(0),
        'Filters': dbus.UInt64(0),
        'ProvidesFlags': dbus.UInt64(0),
        'MimeTypes': dbus.Array(['application/vnd.debian.binary-package'], signature='s'),
        'Locked': False,
        'NetworkState': dbus.UInt32(2),
        'DistroId': 'debian;12;x86_64',
        'DistroVersion': '12',
    }, signature='sv'))
    mock.AddMethod(MAIN_IFACE, 'CreateTransaction', '', 'o',
                   lambda self: create_transaction(mock))
    mock.AddMethod(MAIN_IFACE, 'GetTimeSinceAction', 'u', 'u', lambda self, role: dbus.UInt32(0))
    mock.AddMethod(MAIN_IFACE, 'CanAuthorize', 's', 'u', lambda self, action: dbus.UInt32(1))


def record(mock, line):
    with open(mock.tovik_log, 'a', encoding='utf-8') as log:
        log.write(line + '\n')


def create_transaction(mock):
    mock.tovik_count += 1
    # The client names a socket after the transaction, so names are never used twice.
    path = '/%d_%d_tovik' % (os.getpid(), mock.tovik_count)
    mock.AddObject(path, TRANSACTION_IFACE, {
        'Role': dbus.UInt32(0),
        'Status': dbus.UInt32(1),
        'LastPackage': '',
        'Uid': dbus.UInt32(0),
        'Percentage': dbus.UInt32(101),
        'AllowCancel': True,
        'CallerActive': True,
        'ElapsedTime': dbus.UInt32(0),
        'RemainingTime': dbus.UInt32(0),
        'Speed': dbus.UInt32(0),
        'DownloadSizeRemaining': dbus.UInt64(0),
        'TransactionFlags': dbus.UInt64(0),
    }, [])
    transaction = dbusmock.get_object(path)
    transaction.AddMethod(TRANSACTION_IFACE, 'SetHints', 'as', '', lambda self, hints: None)
    transaction.AddMethod(TRANSACTION_IFACE, 'InstallFiles', 'tas', '',
                          lambda self, flags, files: install_files(mock, self, flags, files))
    for name, signature in (('InstallSignature', 'uss'), ('AcceptEula', 's'),
                            ('RepairSystem', 't')):
        transaction.AddMethod(TRANSACTION_IFACE, name, signature, '',
                              lambda self, *args, name=name: finish_other(mock, self, name))
    return dbus.ObjectPath(path)


def end(transaction, exit_code):
    transaction.EmitSignal(TRANSACTION_IFACE, 'Finished', 'uu', [dbus.UInt32(exit_code),
                                                                 dbus.UInt32(10)])
    transaction.EmitSignal(TRANSACTION_IFACE, 'Destroy', '', [])
    return False


def install_files(mock, transaction, flags, files):
    record(mock, 'InstallFiles %d %s' % (flags, ' '.join(files)))
    if mock.tovik_outcome == 'refused':
        raise dbus.exceptions.DBusException(
            'Not authorized', name='org.freedesktop.PackageKit.Transaction.RefusedByPolicy')

    def outcome():
        if mock.tovik_outcome == 'success':
            transaction.EmitSignal(TRANSACTION_IFACE, 'Package', 'uss',
                                   [dbus.UInt32(11), 'tovik-files;1.0;all;local', 'files'])
            return end(transaction, EXIT_SUCCESS)
        if mock.tovik_outcome == 'failed':
            transaction.EmitSignal(TRANSACTION_IFACE, 'ErrorCode', 'us',
                                   [dbus.UInt32(ERROR_PACKAGE_FAILED_TO_INSTALL),
                                    'dpkg: error processing archive'])
            return end(transaction, EXIT_FAILED)
        if mock.tovik_outcome == 'key':
            transaction.EmitSignal(TRANSACTION_IFACE, 'RepoSignatureRequired', 'sssssssu',
                                   ['dep;1.0;all;extra', 'extra', 'https://127.0.0.1/key',
                                    'Extra <extra@tovik.invalid>', 'BADC0FFEE', 'BADC0FFEE',
                                    '2026-12-31', dbus.UInt32(1)])
            return end(transaction, EXIT_KEY_REQUIRED)
        transaction.EmitSignal(TRANSACTION_IFACE, 'EulaRequired', 'ssss',
                               ['eula-1', 'dep;1.0;all;extra', 'Extra', 'You agree to all.'])
        return end(transaction, EXIT_EULA_REQUIRED)

    GLib.timeout_add(50, outcome)


def finish_other(mock, transaction, name):
    record(mock, name)
    GLib.timeout_add(50, lambda: end(transaction, EXIT_SUCCESS))
