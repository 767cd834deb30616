// The table of the installation directory's own entries.
#include "program/install_files.h"

#include "catalogue/entry_check.h"
#include "util/text.h"

// Rows are found by their InstallFile value, not by position, so their order is free; a new
// enumerator needs a row, or installFileName gives an empty name and installFilePath fails for it.
const InstallFileEntry installFiles[] = {
    {InstallFile::program, "Pellido_x64.exe", Removal::handedOver},
    {InstallFile::catalogue, "Pellido.txt", Removal::deleted},
    {InstallFile::catalogueSignature, "Pellido.txt.sig", Removal::deleted},
    {InstallFile::incomingCatalogue, "Pellido.txt.new", Removal::deleted},
    {InstallFile::download, "temp.zip", Removal::deleted},
    {InstallFile::selfUpdateNew, "Pellido_x64.exe_tmp", Removal::deleted},
    {InstallFile::selfUpdateOld, "Pellido_x64.exe_old", Removal::deleted},
    {InstallFile::helpShortcut, "Pellido_x64.url", Removal::deleted},
    {InstallFile::log, "Pellido.log", Removal::deleted},
    {InstallFile::lock, "Pellido.lock", Removal::byItself},
    // The catalogue's checks keep every destination out of it by this name.
    {InstallFile::staging, stagingFolderName, Removal::treeRemoved},
    {InstallFile::removalBatch, "Pellido.bat", Removal::handedOver},
};

const size_t installFileCount = sizeof installFiles / sizeof installFiles[0];

const char* installFileName(InstallFile file)
{
    for (const InstallFileEntry& entry : installFiles)
        if (entry.file == file)
            return entry.name;
    return "";
}

int installFilePath(char* path, size_t size, const char* directory, InstallFile file)
{
    const char* name = installFileName(file);
    // An empty name is refused first: copying the directory and appending nothing could succeed
    // and leave the bare directory as the path.
    if (name[0] && copyText(path, size, directory) && appendText(path, size, name))
        return 1;
    // Drops whatever the copy had already written, so no partial path remains; with size 0 there
    // is no byte to write.
    if (size > 0)
        path[0] = '\0';
    return 0;
}
