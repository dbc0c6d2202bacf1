function post_install(desc)
% Move each command's help file beside its built function: test NAME and
% demo NAME read their blocks from the .m file of the same name, and the
% function, found first in that folder, still runs.
helps = dir(fullfile(desc.dir, '*.m'));
for k = 1:numel(helps)
    [~, name] = fileparts(helps(k).name);
    built = dir(fullfile(desc.archprefix, '*', [name '.oct']));
    if numel(built) == 1
        movefile(fullfile(desc.dir, helps(k).name), built(1).folder);
    end
end
end
