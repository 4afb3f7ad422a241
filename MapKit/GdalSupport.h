#pragma once
// What the GIS file readers share: the check that a layer path names a local file, and the one
// driver that each file extension may be opened with. GDAL itself is in a module of its own
// (GisFiles.h).
#include <string>

namespace MapKit {

// Throws Error(Refused) for anything but a plain local path: GDAL's virtual file systems
// ("/vsi...") and addresses ("://") would let a layer file fetch or unpack from elsewhere.
void CheckNotRemote(const std::string& path);
// CheckNotRemote, and Error(NotFound) when no regular file is there.
void CheckLocalPath(const std::string& path);

// Throws Error(Refused) when a file beside path that shares its name up to the extension
// ("roads.dbf", "roads.shp.xml", "plains.wld") exists but is a pipe, socket or device: GDAL
// opens such side files by name, and a pipe would stop the program for good. Symbolic links
// are followed; nothing is opened to find out.
void CheckSideFiles(const std::string& path);

// The text after the last "." in upper case; "" when the name has none.
std::string UpperExtension(const std::string& path);

// The GDAL driver for a file extension ("ESRI Shapefile" for SHP), "" when the extension
// names no format we read. isRaster tells which kind the driver reads.
std::string DriverForExtension(const std::string& upperExtension, bool& isRaster);

}  // namespace MapKit
