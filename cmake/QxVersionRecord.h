/* The version record of a program: its file and product version, company,
 * product and a few texts, kept in an ELF section of its own so that any
 * program file can be asked for it without running it. Written at build
 * time by qx_version_record() (cmake/QxVersionRecord.cmake); read by
 * nsKORRepository::CVersionInfo. Plain C: the console programs carry a
 * record too, and they link neither Qt nor libelf.
 *
 * Layout of the section: the text QX_VERSION_MAGIC, then one text for each
 * field of QxVersionField in that order; every text is UTF-8 and ends with
 * a NUL byte. The two versions are four decimal numbers of 0 to 65535
 * separated by dots ("2.2.0.0"). Only NUL bytes may follow the last field.
 */
#ifndef QX_VERSION_RECORD_H
#define QX_VERSION_RECORD_H

#define QX_VERSION_SECTION ".qx_version"
#define QX_VERSION_MAGIC "QXVERSION 1"

enum QxVersionField {
  QX_FILE_VERSION,
  QX_PRODUCT_VERSION,
  QX_COMPANY_NAME,
  QX_FILE_DESCRIPTION,
  QX_INTERNAL_NAME,
  QX_ORIGINAL_FILENAME,
  QX_PRODUCT_NAME,
  QX_COMMENTS,
  QX_LEGAL_COPYRIGHT,
  QX_VERSION_FIELDS /* the number of fields */
};

#endif
