function make_gallery(outdir)
%MAKE_GALLERY  Make every picture of the gallery with the built commands.
%   make_gallery writes labels.png and smooth.png into the folder of this
%   file, from the photographs beside it; make_gallery(OUTDIR) writes them
%   into OUTDIR.  island_labels and kernel_bank_smooth must be on the path
%   (pkg load sparsepix, or the folder of the built files).  A missing
%   command or photograph stops before any picture is written, and every
%   picture is made before the first is written.
here = fileparts(mfilename('fullpath'));
if nargin < 1
    outdir = here;
end
require_commands({'island_labels', 'kernel_bank_smooth'});
require_files(here, {'hubble.png', 'chelsea.png'});

pictures = {'labels.png', gallery_labels(here); 'smooth.png', gallery_smooth(here)};
for k = 1:size(pictures, 1)
    write_whole(pictures{k, 2}, fullfile(outdir, pictures{k, 1}));
end
end

function require_commands(names)
% Stops naming every command that is not a built plug-in on the path.
missing = names(cellfun(@(name) exist(name) ~= 3, names));
if ~isempty(missing)
    error('make_gallery:command', ...
          'make_gallery: %s not built or not on the path (pkg load sparsepix, or addpath the folder of the built files)', ...
          strjoin(missing, ', '));
end
end

function require_files(folder, names)
% Stops naming every photograph missing from folder.
missing = names(cellfun(@(name) exist(fullfile(folder, name), 'file') ~= 2, names));
if ~isempty(missing)
    error('make_gallery:photograph', 'make_gallery: photograph %s missing from %s', ...
          strjoin(missing, ', '), folder);
end
end

function write_whole(picture, target)
% Writes a PNG beside target and renames it into place, so that target is
% either the old picture or the whole new one.
partial = [target '.part.png'];
imwrite(picture, partial);
[ok, message] = movefile(partial, target);
if ~ok
    error('make_gallery:write', 'make_gallery: cannot write %s: %s', target, message);
end
end
